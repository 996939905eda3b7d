# Tests of the readings, consumption and report procedures (db/sql/procedures/50-89).
target_sources(db_tests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/ReadingsProceduresTest.cpp)

# The database's intake and browse procedures against the raw statements, on
# a generated demo site (days of values: ORVEL_BENCH_DATA_DAYS, default 60).
if(TARGET sim_demo)
  target_sources(orvel-bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DataBench.cpp)
  target_link_libraries(orvel-bench PRIVATE sim_demo orvel_db orvel_fb)
endif()

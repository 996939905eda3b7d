# ZUV registration: the registration grid of a house with 600 radio meters and
# a 2,000-line registration file, on a generated site of 1,000 houses, 50,000
# concentrators and 100,000 channels, each against the plain statements.
target_sources(orvel-bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ZuvBench.cpp)
target_link_libraries(orvel-bench PRIVATE orvel_registry_zuv orvel_db orvel_fb)

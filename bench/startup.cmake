# The workstation's start on the big site of the data benchmarks against a
# fresh installation: the real program, started offscreen for each iteration.
if(TARGET sim_demo AND TARGET orvelbase AND TARGET orvel-sim)
  target_sources(orvel-bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/StartupBench.cpp)
  add_dependencies(orvel-bench orvelbase orvel-sim)
endif()

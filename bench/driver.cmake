# The driver's polling cycle against the simulated line, through dlopen.
target_sources(orvel-bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DriverBench.cpp)
target_link_libraries(orvel-bench PRIVATE sim_host)
target_compile_definitions(orvel-bench PRIVATE RSZUV_DRV_PATH="$<TARGET_FILE:rszuv>")
add_dependencies(orvel-bench rszuv)

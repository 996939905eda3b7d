# The registration window's tree on a generated site of 1,000 houses.
target_sources(orvel-bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/RegistryBench.cpp)
target_link_libraries(orvel-bench PRIVATE orvel_registry orvel_ui_testing orvel_db orvel_fb)

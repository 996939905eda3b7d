# The browser's waits: choosing a system in Step 2 and a month's chart in
# Step 3, on the big site of the data benchmarks (data.cmake).
target_sources(orvel-bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/BrowserBench.cpp ${CMAKE_CURRENT_LIST_DIR}/DataSite.h)
target_link_libraries(orvel-bench PRIVATE orvel_browser)

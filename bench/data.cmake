# The database's intake and browse procedures against the raw statements, on
# a generated demo site whose archive is filled to --archive-rows rows (default
# 10 million; --data-dir keeps the file between runs; ORVEL_BENCH_DATA_DAYS
# sets the days fed through the intake procedure, default 7). The fill needs
# the server's gfix tool for its write mode.
target_sources(orvel-bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DataBench.cpp)
target_link_libraries(orvel-bench PRIVATE sim_demo orvel_db orvel_fb)

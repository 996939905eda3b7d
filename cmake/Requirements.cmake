# Everything the build needs from the system, each with the Debian package
# that brings it (scripts/deps installs them). A missing piece stops the
# configuration with the package to install, instead of leaving targets out.

# orvel_require(<what> <debian package> <found?>)
function(orvel_require what package found)
  if(NOT ${found})
    message(FATAL_ERROR "${what} was not found: install the Debian package ${package} "
      "(scripts/deps installs everything the build needs).")
  endif()
endfunction()

# Qt: each module with the package that holds its CMake files. Qt Charts
# needs Qt OpenGL, which qt6-base-dev only recommends.
set(_orvel_qt_modules
  Core qt6-base-dev Gui qt6-base-dev Widgets qt6-base-dev Xml qt6-base-dev
  DBus qt6-base-dev PrintSupport qt6-base-dev Concurrent qt6-base-dev
  Test qt6-base-dev OpenGL libqt6opengl6-dev Charts qt6-charts-dev Svg qt6-svg-dev)
set(_orvel_qt_components)
while(_orvel_qt_modules)
  list(POP_FRONT _orvel_qt_modules module package)
  find_package(Qt6${module} QUIET CONFIG)
  orvel_require("Qt 6 module ${module}" ${package} Qt6${module}_FOUND)
  list(APPEND _orvel_qt_components ${module})
endwhile()
find_package(Qt6 REQUIRED COMPONENTS ${_orvel_qt_components})

find_path(FIREBIRD_INCLUDE_DIR firebird/Interface.h)
orvel_require("The Firebird client headers (firebird/Interface.h)" firebird-dev FIREBIRD_INCLUDE_DIR)
find_library(FIREBIRD_CLIENT_LIB NAMES fbclient)
orvel_require("The Firebird client library (libfbclient)" "firebird-dev libfbclient2" FIREBIRD_CLIENT_LIB)

# Registration files in workbook form (.xlsx) are zip archives.
find_path(MINIZIP_INCLUDE_DIR minizip/unzip.h)
find_library(MINIZIP_LIB NAMES minizip)
orvel_require("The zip reader (minizip/unzip.h, libminizip)" libminizip-dev MINIZIP_INCLUDE_DIR)
orvel_require("The zip reader library (libminizip)" libminizip-dev MINIZIP_LIB)
find_path(ZLIB_HEADER_DIR zlib.h)
orvel_require("The zlib headers the zip reader includes (zlib.h)" zlib1g-dev ZLIB_HEADER_DIR)

if(BUILD_TESTING)
  find_package(GTest QUIET)
  orvel_require("GoogleTest" "libgtest-dev libgmock-dev" GTest_FOUND)
  # The carried update scripts are checked against their sources by a script.
  find_package(Python3 QUIET COMPONENTS Interpreter)
  orvel_require("Python 3" python3-minimal Python3_Interpreter_FOUND)
endif()

if(ORVEL_BUILD_BENCH)
  find_package(benchmark QUIET)
  orvel_require("Google Benchmark" libbenchmark-dev benchmark_FOUND)
endif()

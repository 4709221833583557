# A Windows build configured without libsodium says plainly that it has no
# league: its configure step warns so, the companion is made with the league
# that says so (none.cpp, not the signing code), and that file compiles to
# the program's own line, the one for libsodium and not the one for SQLite.
# Configures a scratch cross build with a stand-in SQLite source (only its
# presence counts here) and compiles that one file.
include("${SOURCE_DIR}/tests/package/facility.cmake")
require_facility(x86_64-w64-mingw32-g++-posix)
if(skipped)
  return()
endif()
set(work "${BINARY_DIR}/no-league-check")
file(REMOVE_RECURSE "${work}")
file(WRITE "${work}/sqlite/sqlite3.c" "")
file(WRITE "${work}/sqlite/sqlite3.h" "")
execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${work}/build" -G Ninja
                        --toolchain "${SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake" -DCINDERLATTICE_TESTS=OFF
                        -DCINDERLATTICE_BENCHMARKS=OFF "-DCINDERLATTICE_SQLITE_SOURCE=${work}/sqlite"
                        -DCINDERLATTICE_SODIUM_PREFIX=
                OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE configured)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "the build without libsodium does not configure:\n${said}")
endif()
string(REGEX REPLACE "[ \n]+" " " said "${said}")
if(NOT said MATCHES "No libsodium in CINDERLATTICE_SODIUM_PREFIX [^.]*: this cinderlattice.exe has NO LEAGUE")
  message(FATAL_ERROR "configuring without libsodium gave no warning that there is no league:\n${said}")
endif()

file(READ "${work}/build/build.ninja" rules)
set(league_objects "CMakeFiles/cinderlattice_companion.dir/src/companion/league")
foreach(object signing store)
  if(rules MATCHES "build ${league_objects}/${object}.cpp.obj")
    message(FATAL_ERROR "the build without libsodium compiles league/${object}.cpp")
  endif()
endforeach()
# Compiles one object of the scratch build and gives its strings that match
# `pattern`.
function(object_strings object pattern out)
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${work}/build" --target "${object}" OUTPUT_VARIABLE built
                  ERROR_VARIABLE built RESULT_VARIABLE compiled)
  if(NOT compiled EQUAL 0)
    message(FATAL_ERROR "${object} does not compile without libsodium:\n${built}")
  endif()
  file(STRINGS "${work}/build/${object}" lines REGEX "${pattern}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()
object_strings("${league_objects}/none.cpp.obj" "has no league" lines)
if(NOT lines STREQUAL "this cinderlattice was built without libsodium and has no league")
  message(FATAL_ERROR "the build without libsodium says '${lines}', not that it was built without libsodium")
endif()
# Its version line says so too.
object_strings("CMakeFiles/cinderlattice_companion.dir/src/companion/cli/options.cpp.obj" "built without" lines)
if(NOT lines MATCHES "\\(built without libsodium: no league\\)")
  message(FATAL_ERROR "the version line of the build without libsodium says '${lines}'")
endif()
file(REMOVE_RECURSE "${work}")

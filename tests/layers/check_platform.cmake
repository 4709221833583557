cmake_minimum_required(VERSION 3.25)
# Only common/ knows a platform: no other file in src/ asks which one it is
# built for.
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.h")
set(bad "")
foreach(source IN LISTS sources)
  if(source MATCHES "^common/")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/src/${source}" conditionals
       REGEX "^[ \t]*#[ \t]*(if|ifdef|ifndef|elif).*(_WIN32|_WIN64|WIN32|_MSC_VER|__MINGW|__linux|__unix|__APPLE__|_POSIX|__CYGWIN__)")
  foreach(line IN LISTS conditionals)
    string(APPEND bad "\n  ${source}: ${line}")
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "platform conditionals outside common/:${bad}")
endif()

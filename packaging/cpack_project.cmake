# Read by CPack for each package it makes. The Debian package's Depends are
# computed from the programs, which needs dpkg-shlibdeps and file: without
# them CPack would ship a package that depends on nothing.
if(CPACK_GENERATOR STREQUAL "DEB")
  foreach(tool dpkg-shlibdeps file)
    find_program(found_${tool} ${tool})
    if(NOT found_${tool})
      message(FATAL_ERROR "The Debian package needs ${tool} to compute its Depends: "
                          "apt-get install dpkg-dev file")
    endif()
  endforeach()
endif()

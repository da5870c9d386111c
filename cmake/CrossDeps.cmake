# Dependencies of a cross build. The header-only libraries come from the
# build machine's packages, but through a folder of their own: putting
# /usr/include on a cross compiler's path would mix in the host's C library.
# GoogleTest is compiled from its source package with the cross compiler.
# NetCDF has no cross package, so such builds go without NetCDF output.

set(_kx ${CMAKE_BINARY_DIR}/cross-include)
file(MAKE_DIRECTORY ${_kx})
foreach(dir eigen3/Eigen eigen3/unsupported CLI)
  get_filename_component(name ${dir} NAME)
  if(NOT EXISTS /usr/include/${dir})
    message(FATAL_ERROR "/usr/include/${dir} is missing (scripts/setup installs it)")
  endif()
  if(NOT EXISTS ${_kx}/${name})
    file(CREATE_LINK /usr/include/${dir} ${_kx}/${name} SYMBOLIC)
  endif()
endforeach()

add_library(Eigen3::Eigen INTERFACE IMPORTED)
set_target_properties(Eigen3::Eigen PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_kx})
add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_kx})

if(KESTRA_BUILD_TESTS)
  set(KESTRA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest source tree for cross builds")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${KESTRA_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(t gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${t})
      add_library(GTest::${t} ALIAS ${t})
    endif()
  endforeach()
endif()

# cmake -DFILE=<ELF file> -DRPATH=<run path> -P set-rpath.cmake
# Replaces the run path of a built ELF file in place; the new one must not be
# longer than the old.  The wheel's extension module gets $ORIGIN this way.
if(NOT DEFINED FILE OR NOT DEFINED RPATH)
  message(FATAL_ERROR "usage: cmake -DFILE=<ELF file> -DRPATH=<run path> -P set-rpath.cmake")
endif()
file(RPATH_SET FILE "${FILE}" NEW_RPATH "${RPATH}")

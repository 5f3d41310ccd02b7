# qet_subsystem(NAME [HEADER_ONLY] DEPENDS dep... PRIVATE_DEPENDS dep...) builds
# the .cpp files of the calling folder into the static library qet_<NAME>, or
# makes qet_<NAME> an interface library for a folder of headers only.
#
# The layers, bottom up: syntax, platform; media; index; storage; indexer;
# settings; delivery; reader.  The qet_* entries of DEPENDS and
# PRIVATE_DEPENDS are also the folders whose headers the folder may include:
# cmake/check-layers.py (the ctest test "layering") reads them from here.
set(QET_SUBSYSTEMS "" CACHE INTERNAL "")
function(qet_subsystem name)
  cmake_parse_arguments(ARG "HEADER_ONLY" "" "DEPENDS;PRIVATE_DEPENDS" ${ARGN})
  if(ARG_HEADER_ONLY)
    add_library(qet_${name} INTERFACE)
    target_include_directories(qet_${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
    target_compile_definitions(qet_${name} INTERFACE QET_BUILDING_LIBRARY)
    target_link_libraries(qet_${name} INTERFACE ${ARG_DEPENDS})
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(qet_${name} STATIC ${sources})
  target_include_directories(qet_${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
  target_compile_definitions(qet_${name} PUBLIC QET_BUILDING_LIBRARY)
  target_link_libraries(qet_${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
  set(QET_SUBSYSTEMS ${QET_SUBSYSTEMS} qet_${name} CACHE INTERNAL "")
endfunction()

include(CMakePackageConfigHelpers)

install(TARGETS QETm2vFile3 EXPORT QETm2vFile3Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET qetm2v)
  install(TARGETS qetm2v RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES include/QETm2vFile3.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/QETm2vFile3 DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

install(EXPORT QETm2vFile3Targets NAMESPACE QETm2vFile3::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/QETm2vFile3)
configure_package_config_file(cmake/QETm2vFile3Config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/QETm2vFile3Config.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/QETm2vFile3)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/QETm2vFile3ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QETm2vFile3Config.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/QETm2vFile3ConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/QETm2vFile3)

# The .pc file finds its prefix from its own place, so that
# `cmake --install --prefix DIR` and relocated trees work.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(QET_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH qet_pc_up "/qet/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/qet")
  string(REGEX REPLACE "/$" "" qet_pc_up "${qet_pc_up}")
  set(QET_PC_PREFIX "\${pcfiledir}/${qet_pc_up}")
endif()
configure_file(cmake/QETm2vFile3.pc.in ${CMAKE_CURRENT_BINARY_DIR}/QETm2vFile3.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/QETm2vFile3.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Installs the Internet client (Tarvel::inet) and the transfer component
# (Tarvel::transfer) with everything they link, their headers under
# <prefix>/include/tarvel in the layout they include each other by, and a
# CMake package: find_package(Tarvel CONFIG REQUIRED).
include(CMakePackageConfigHelpers)

set(tarvel_exported_libraries
  platform_kernel
  platform_ui_anim
  platform_ui
  platform_ui_main
  inet
  signed_list
  tarvel_res_data
  tarvel_res
  transfer)
set_target_properties(tarvel_res_data PROPERTIES EXPORT_NAME res_data)
set_target_properties(tarvel_res PROPERTIES EXPORT_NAME res)
# Installed beside other libraries, the archives say whose they are.
foreach(target platform_kernel platform_ui_anim platform_ui platform_ui_main inet signed_list transfer)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME tarvel_${target})
endforeach()

install(TARGETS ${tarvel_exported_libraries} ${TARVEL_RES_QT_TARGETS}
  EXPORT TarvelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT tarvel_dev
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT tarvel_dev
  OBJECTS DESTINATION ${CMAKE_INSTALL_LIBDIR}/tarvel-objects COMPONENT tarvel_dev)

foreach(dir platform/kernel platform/ui platform/ui/anim inet signed_list transfer)
  file(GLOB tarvel_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.h)
  install(FILES ${tarvel_headers} DESTINATION ${TARVEL_INSTALL_INCLUDEDIR}/${dir} COMPONENT tarvel_dev)
endforeach()

install(EXPORT TarvelTargets
  NAMESPACE Tarvel::
  DESTINATION ${TARVEL_INSTALL_CMAKEDIR}
  COMPONENT tarvel_dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/TarvelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TarvelConfig.cmake
  INSTALL_DESTINATION ${TARVEL_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TarvelConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/TarvelConfig.cmake
  ${PROJECT_BINARY_DIR}/TarvelConfigVersion.cmake
  DESTINATION ${TARVEL_INSTALL_CMAKEDIR}
  COMPONENT tarvel_dev)

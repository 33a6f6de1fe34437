# `cmake --install build --prefix DIR`: what a host needs to build against the plug-ins without
# this source tree.
#   include/linova/                 the public headers (protocol, device, version)
#   lib/linova/LINOVA.so ORBITA.so  the plug-ins, loadable modules loaded by path
#   lib/liblinova-device.so.1       the OpenGL device for hosts on Linux (where it is built)
#   lib/.debug/, lib/linova/.debug/ the libraries' debugging information: the libraries are
#                                   installed stripped, with a .gnu_debuglink to it
#   lib/cmake/Linova/               find_package(Linova): Linova::headers, Linova::device,
#                                   Linova::LINOVA and Linova::ORBITA (modules: for their paths)
#   lib/pkgconfig/linova.pc         pkg-config linova; its variable plugindir names the plug-ins' folder
#   share/doc/Linova/               the hosting guide, the change log and the C host example
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(LINOVA_PLUGIN_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/linova)
set(LINOVA_CMAKE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Linova)

install(DIRECTORY include/linova DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
install(FILES docs/hosting.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES examples/c-host/CHost.c examples/c-host/CMakeLists.txt DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/c-host)

set_target_properties(linova_headers PROPERTIES EXPORT_NAME headers)
# An installed ELF library stripped, its debugging information in .debug/ beside it, which gdb
# finds through the library's .gnu_debuglink. Each install copies the library afresh (its time
# differs from the build's after the strip), so the debug file always matches it.
function(linova_strip_installed target destination)
  if(WIN32 OR NOT CMAKE_OBJCOPY OR NOT CMAKE_STRIP)
    return()
  endif()
  install(CODE "
    set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${destination}\")
    set(library \"\${folder}/$<TARGET_FILE_NAME:${target}>\")
    set(debug \"\${folder}/.debug/$<TARGET_FILE_NAME:${target}>.debug\")
    file(MAKE_DIRECTORY \"\${folder}/.debug\")
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --only-keep-debug \"\${library}\" \"\${debug}\" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\${library}\" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" \"--add-gnu-debuglink=\${debug}\" \"\${library}\" COMMAND_ERROR_IS_FATAL ANY)
  ")
endfunction()

# The plug-ins are modules: a Windows DLL goes to the LIBRARY destination too, without an
# import library.
install(TARGETS LINOVA ORBITA EXPORT LinovaTargets LIBRARY DESTINATION ${LINOVA_PLUGIN_INSTALL_DIR})
linova_strip_installed(LINOVA ${LINOVA_PLUGIN_INSTALL_DIR})
linova_strip_installed(ORBITA ${LINOVA_PLUGIN_INSTALL_DIR})
install(TARGETS linova_headers EXPORT LinovaTargets)
if(TARGET linova_device)
  set_target_properties(linova_device PROPERTIES EXPORT_NAME device)
  install(TARGETS linova_device EXPORT LinovaTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development)
  linova_strip_installed(linova_device ${CMAKE_INSTALL_LIBDIR})
endif()

install(EXPORT LinovaTargets NAMESPACE Linova:: DESTINATION ${LINOVA_CMAKE_INSTALL_DIR})
configure_package_config_file(cmake/LinovaConfig.cmake.in ${CMAKE_BINARY_DIR}/LinovaConfig.cmake
  INSTALL_DESTINATION ${LINOVA_CMAKE_INSTALL_DIR} PATH_VARS LINOVA_PLUGIN_INSTALL_DIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/LinovaConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/LinovaConfig.cmake ${CMAKE_BINARY_DIR}/LinovaConfigVersion.cmake
  DESTINATION ${LINOVA_CMAKE_INSTALL_DIR})

# pkg-config: relative to the .pc file, so that the prefix can move.
if(TARGET linova_device)
  set(LINOVA_PC_LIBS "-L\${libdir} -llinova-device")
endif()
file(RELATIVE_PATH LINOVA_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" LINOVA_PC_TO_PREFIX "${LINOVA_PC_TO_PREFIX}")
configure_file(cmake/linova.pc.in ${CMAKE_BINARY_DIR}/linova.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/linova.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# What `cmake --install` puts where a Debian system looks for it, and the
# .deb that CPack makes of the same files.
include(GNUInstallDirs)

# The icon, cut from the logo picture at build time: PNGs for the desktop and
# the pixels the window shows in its title bar.
set(ICON_SIZES 16 24 32 48 64 128 256)
set(ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(ICON_PNGS)
foreach(size ${ICON_SIZES})
  list(APPEND ICON_PNGS ${ICON_DIR}/${size}/tarnwick2d.png)
endforeach()
add_executable(make_icons tools/icons/make_icons.cpp present/common/png_file.cpp present/common/image_resample.cpp
  present/common/crc32.cpp)
target_include_directories(make_icons PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(make_icons PRIVATE PNG::PNG)
add_custom_command(
  OUTPUT ${ICON_PNGS} ${ICON_DIR}/window_icon.cpp
  COMMAND make_icons ${CMAKE_CURRENT_SOURCE_DIR}/dat ${ICON_DIR} ${ICON_SIZES}
  DEPENDS make_icons ${CMAKE_CURRENT_SOURCE_DIR}/dat/logo.bsv ${CMAKE_CURRENT_SOURCE_DIR}/dat/logo.pal
  COMMENT "Cutting the icon from the logo picture")
add_custom_target(icons ALL DEPENDS ${ICON_PNGS} ${ICON_DIR}/window_icon.cpp)
# The window module is built in a folder of its own: the icon is cut first.
target_sources(tarnwick_window_code PRIVATE ${ICON_DIR}/window_icon.cpp)
add_dependencies(tarnwick_window_code icons)

install(TARGETS tarnwick2d RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The window module, where the program looks for it from its own folder.
install(TARGETS tarnwick2d_window LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/tarnwick2d)
install(DIRECTORY dat DESTINATION ${CMAKE_INSTALL_DATADIR}/tarnwick2d FILES_MATCHING PATTERN "*.bsv" PATTERN "*.pal")
# The version in the manual and the release notes is the project's.
configure_file(packaging/tarnwick2d.1 tarnwick2d.1 @ONLY)
configure_file(packaging/tarnwick2d.metainfo.xml tarnwick2d.metainfo.xml @ONLY)
# The changelog's newest entry names the version being built, or the package
# would say one version and its changelog another.
file(STRINGS debian/changelog CHANGELOG_NEWEST LIMIT_COUNT 1)
string(REPLACE "." "\\." VERSION_PATTERN "${PROJECT_VERSION}")
if(NOT CHANGELOG_NEWEST MATCHES "^tarnwick2d \\(${VERSION_PATTERN}\\) ")
  message(FATAL_ERROR "debian/changelog's newest entry is not version ${PROJECT_VERSION}: add one")
endif()
# The manual and the changelog go compressed as Debian has them: gzip -9n,
# no name or time stamp inside, so that a rebuild makes the same bytes.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(GZIPPED)
foreach(pair "${CMAKE_CURRENT_BINARY_DIR}/tarnwick2d.1|tarnwick2d.1.gz"
             "${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog|changelog.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 plain)
  list(GET pair 1 packed)
  add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${packed}
    COMMAND sh -c "'${GZIP_EXECUTABLE}' -9n -c '${plain}' >'${CMAKE_CURRENT_BINARY_DIR}/${packed}'"
    DEPENDS ${plain} VERBATIM)
  list(APPEND GZIPPED ${CMAKE_CURRENT_BINARY_DIR}/${packed})
endforeach()
add_custom_target(gzipped_docs ALL DEPENDS ${GZIPPED})
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tarnwick2d.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/tarnwick2d.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/tarnwick2d.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size ${ICON_SIZES})
  install(FILES ${ICON_DIR}/${size}/tarnwick2d.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnwick2d)
set(CPACK_PACKAGE_VENDOR "tarnwick2d developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "re-creation of the 1990s PC demo Tarnwick 2D by Morvex")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Palette fades, a torus with a melting caption, a fire, a tunnel, scrolling\n\
end credits and a text-mode farewell, played on a small emulated PC exactly as\n\
the show was made: in a window, in a terminal, or rendered to a video file.")
set(CPACK_PACKAGE_CONTACT "tarnwick2d developers <developers@tarnwick2d.org>")
# A show to watch (or to render), not a game to play.
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Recording goes through the ffmpeg program; playing needs none of it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Stripping leaves the compilers' version notes (.comment), which Debian's
# own packages drop as dh_strip does: done on the staged files, whichever
# folder's rules installed them.
set(CPACK_TARNWICK_OBJCOPY "${CMAKE_OBJCOPY}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/drop_comment_sections.cmake)
include(CPack)

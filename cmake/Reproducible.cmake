# Two builds of one commit in different folders give the same bytes: no folder name in the
# objects (debug information, __FILE__). A build folder inside the sources, as the presets have
# it, is covered by the map of the sources; one elsewhere gets its own, given last so that it
# wins where both match. The time of the build never gets in: nothing uses __DATE__ or
# __TIME__, archives are made in deterministic mode, and packaging takes SOURCE_DATE_EPOCH.
if(NOT EMSCRIPTEN)
  add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
  cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${PROJECT_BINARY_DIR}" NORMALIZE binary_inside)
  if(NOT binary_inside)
    add_compile_options(-ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
  endif()
endif()

# Folders in the package have the same mode whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

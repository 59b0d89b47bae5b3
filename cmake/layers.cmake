# What a layer's sources may include: its own headers and, through the
# targets it links, those of the layers below it. Every include names its
# header from the top of the tree ("machine/clock/machine_clock.h"), so the
# top of the tree is no include directory: each layer has a tree of its own
# in the build folder, with links to its folders (or headers) under their
# own paths. A header of a layer above is in none of the trees a target
# sees, so an include that reaches up fails the build where it is written.
#
#   tarnwick_layer_headers(TARGET PATH...)
#
# The compiler looks in the fence last of all (-idirafter): it holds, for
# every header of the tree, one that stops the build and says why, found
# only when the header itself is in none of the trees the target sees.
#
# A PATH is a folder (its rooms come with it), a header, or a pattern of
# headers ("present/window/*.h": the folder's own, not its subfolders', for
# a folder that holds another layer); a new header matching one is linked
# at the next build.
set(TARNWICK_LAYER_FENCE ${PROJECT_BINARY_DIR}/layer_headers/fence)
file(GLOB_RECURSE fenced CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
     ${PROJECT_SOURCE_DIR}/fonts/*.h ${PROJECT_SOURCE_DIR}/machine/*.h ${PROJECT_SOURCE_DIR}/viewer/*.h
     ${PROJECT_SOURCE_DIR}/palette/*.h ${PROJECT_SOURCE_DIR}/scenes/*.h ${PROJECT_SOURCE_DIR}/credits/*.h
     ${PROJECT_SOURCE_DIR}/show/*.h ${PROJECT_SOURCE_DIR}/present/*.h ${PROJECT_SOURCE_DIR}/app/*.h
     ${PROJECT_SOURCE_DIR}/web/*.h ${PROJECT_SOURCE_DIR}/tools/*.h)
foreach(header ${fenced})
  # Written only when it changes, so no build is started by it.
  file(CONFIGURE OUTPUT ${TARNWICK_LAYER_FENCE}/${header} CONTENT
       "#error \"${header} is not for this layer: a layer includes its own headers and those of the layers below it, which it links to (HACKING.md, Layers)\"\n")
endforeach()

function(tarnwick_layer_headers target)
  set(tree ${PROJECT_BINARY_DIR}/layer_headers/${target})
  set(paths)
  foreach(path ${ARGN})
    if(path MATCHES "[*]")
      file(GLOB matches CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${path})
      list(APPEND paths ${matches})
    elseif(EXISTS ${PROJECT_SOURCE_DIR}/${path})
      list(APPEND paths ${path})
    else()
      message(FATAL_ERROR "tarnwick_layer_headers(${target}): no ${path} in the tree")
    endif()
  endforeach()
  # A path the layer no longer has leaves its tree, so what it may include
  # is what this list says, however old the build folder.
  file(GLOB_RECURSE old LIST_DIRECTORIES true RELATIVE ${tree} ${tree}/*)
  foreach(path ${old})
    if(IS_SYMLINK ${tree}/${path} AND NOT path IN_LIST paths)
      file(REMOVE ${tree}/${path})
    endif()
  endforeach()
  foreach(path ${paths})
    set(original ${PROJECT_SOURCE_DIR}/${path})
    set(link ${tree}/${path})
    if(IS_SYMLINK ${link})
      file(READ_SYMLINK ${link} current)
      if(current STREQUAL original)
        continue()
      endif()
      file(REMOVE ${link})
    endif()
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${original} ${link} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${tree})
  target_compile_options(${target} PRIVATE -idirafter ${TARNWICK_LAYER_FENCE})
endfunction()

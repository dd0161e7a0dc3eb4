# Fails when a file of a lower layer of the engine includes a header of a
# higher one.  The layers, lowest first: Extractor (features, media views,
# hypothesis voting), Shape (edge features, shape matching, aggregation),
# then the engine itself (include/ and src/).  The three build into one
# library with every src/ folder on the include path, so the compiler alone
# would accept such an include.
#
#   cmake -DENGINE_DIR=<engine folder> -P CheckLayering.cmake
#
# An include counts as naming a file of a higher layer when it resolves
# there (from the including file's folder for quoted includes, else from
# the layer's include/ and src/ roots) and not in the layer itself or below.
if(NOT ENGINE_DIR)
  message(FATAL_ERROR "ENGINE_DIR is not set")
endif()

set(extractor_roots ${ENGINE_DIR}/Extractor/include ${ENGINE_DIR}/Extractor/src)
set(shape_roots ${ENGINE_DIR}/Shape/include ${ENGINE_DIR}/Shape/src)
set(engine_roots ${ENGINE_DIR}/include ${ENGINE_DIR}/src)

set(Extractor_allowed ${extractor_roots})
set(Extractor_above ${shape_roots} ${engine_roots})
set(Shape_allowed ${shape_roots} ${extractor_roots})
set(Shape_above ${engine_roots})

function(resolves_under name roots out)
  foreach(root IN LISTS roots)
    if(EXISTS ${root}/${name} AND NOT IS_DIRECTORY ${root}/${name})
      set(${out} ${root}/${name} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

function(is_under path roots out)
  foreach(root IN LISTS roots)
    file(RELATIVE_PATH rel ${root} ${path})
    if(NOT rel MATCHES "^\\.\\./")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

set(violations "")
foreach(layer Extractor Shape)
  file(GLOB_RECURSE files ${ENGINE_DIR}/${layer}/*.h ${ENGINE_DIR}/${layer}/*.hpp ${ENGINE_DIR}/${layer}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    get_filename_component(dir ${file} DIRECTORY)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"].*" "\\1;\\2" parts "${line}")
      list(GET parts 0 kind)
      list(GET parts 1 name)
      set(target "")
      if(kind STREQUAL "\"" AND EXISTS ${dir}/${name})
        get_filename_component(target ${dir}/${name} REALPATH)
      else()
        resolves_under(${name} "${${layer}_allowed}" allowed)
        if(NOT allowed)
          resolves_under(${name} "${${layer}_above}" target)
        endif()
      endif()
      if(target)
        is_under(${target} "${${layer}_above}" above)
        if(above)
          file(RELATIVE_PATH shown ${ENGINE_DIR} ${file})
          string(APPEND violations "  ${shown}: ${line}\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes that reach a higher engine layer:\n${violations}")
endif()

# The check behind every fence of the project's layered trees (ostrel_fence
# in Helpers.cmake). A fenced part may name a header only inside what its
# include path lets it see, and an include path is a fence only against
# names it resolves: an include also looks beside the including file first,
# where "../" climbs out of the part's folder, and a folder on the path that
# holds the whole tree (the project top) reaches every part of it by a
# longer name. So each include of the part's sources and headers is read:
# one whose path climbs out of the part's folder through "..", or that
# names a file of the part's own tree through one of those open folders,
# is refused.
#
# Included, this file defines ostrel_fence_check. Run as a script
# (cmake -P), it checks the files FENCE_LIST names (one a line) against
# FENCE_FOLDER, FENCE_TREE and FENCE_OPEN and touches FENCE_STAMP, so the
# build checks a part again whenever one of its files changes.

# ostrel_fence_check(<folder> <tree> "<open folders>" "<files>" <out>): sets
# <out> to the refused includes, one "file: #include ...: why" each.
function(ostrel_fence_check folder tree open files out)
  set(refused)
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*[\">]")
    get_filename_component(here "${file}" DIRECTORY)
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*$" "\\1" name "${line}")
      string(STRIP "${line}" shown)
      if(name MATCHES "(^|/)\\.\\.(/|$)")
        get_filename_component(reached "${here}/${name}" REALPATH)
        string(FIND "${reached}/" "${folder}/" at)
        if(NOT at EQUAL 0)
          list(APPEND refused "${file}: ${shown}: climbs out of ${folder}")
        endif()
      endif()
      foreach(door IN LISTS open)
        if(EXISTS "${door}/${name}" AND NOT IS_DIRECTORY "${door}/${name}")
          get_filename_component(reached "${door}/${name}" REALPATH)
          string(FIND "${reached}" "${tree}/" at)
          if(at EQUAL 0)
            list(APPEND refused "${file}: ${shown}: reaches into ${tree} through ${door}")
          endif()
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${refused}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  file(STRINGS "${FENCE_LIST}" files)
  ostrel_fence_check("${FENCE_FOLDER}" "${FENCE_TREE}" "${FENCE_OPEN}" "${files}" refused)
  if(refused)
    list(JOIN refused "\n" text)
    message(FATAL_ERROR "Includes past the fence of ${FENCE_FOLDER}:\n${text}")
  endif()
  file(TOUCH "${FENCE_STAMP}")
endif()

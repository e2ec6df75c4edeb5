# Checks that each part of the program includes only from the layers below
# it, which include paths alone cannot tell:
#   platform/           nothing of ours
#   engine/, install/   the platform, and each other (one library)
#   ui/                 the window's steps: engine, install and platform,
#                       and no window toolkit
#   ui/<window>/        ui/ and below, not another window
#   cli/                engine, install, platform and the steps in ui/
# tests/, fuzz/ and bench/ may include anything. In platform/ and cli/ only a
# file named *_windows may include Windows' headers.
#
#   cmake -DROOT=<source folder> -P CheckLayers.cmake
#
# Fails with one line for each wrong include.
cmake_minimum_required(VERSION 3.25)

if(NOT ROOT OR NOT IS_DIRECTORY "${ROOT}")
    message(FATAL_ERROR "usage: cmake -DROOT=<source folder> -P CheckLayers.cmake")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

# The layer of the file `relative` (to ROOT) in `var`; empty for a file
# outside the layers.
function(layer_of relative var)
    if(relative MATCHES "^(platform|engine|install|cli)/")
        set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
    elseif(relative MATCHES "^ui/([^/]+)/")
        set(${var} ui/${CMAKE_MATCH_1} PARENT_SCOPE)
    elseif(relative MATCHES "^ui/")
        set(${var} ui PARENT_SCOPE)
    else()
        set(${var} "" PARENT_SCOPE)
    endif()
endfunction()

# The layers that `layer` may include from, in `var`.
function(allowed_for layer var)
    if(layer STREQUAL "platform")
        set(allowed platform)
    elseif(layer MATCHES "^(engine|install)$")
        set(allowed engine install platform)
    elseif(layer STREQUAL "ui")
        set(allowed ui engine install platform)
    elseif(layer MATCHES "^ui/")
        set(allowed ${layer} ui engine install platform)
    elseif(layer STREQUAL "cli")
        set(allowed cli ui engine install platform)
    endif()
    set(${var} ${allowed} PARENT_SCOPE)
endfunction()

# Headers of the window toolkits, and of Windows by their names in lower case.
set(toolkit_headers "^(Q[A-Z][A-Za-z0-9]*|Qt[A-Z][A-Za-z0-9]*(/.+)?|X11/.+|gtk/.+)$")
set(windows_headers
    "^(windows|win[a-z0-9]*|commctrl|commdlg|shlobj|shellapi|shlwapi|shobjidl|objbase|ole2|oleacc|oleauto|uxtheme|dwmapi|sddl|aclapi|accctrl)\\.h$")

set(problems)
file(GLOB_RECURSE sources RELATIVE "${ROOT}" LIST_DIRECTORIES false
     "${ROOT}/platform/*" "${ROOT}/engine/*" "${ROOT}/install/*" "${ROOT}/ui/*" "${ROOT}/cli/*")
list(FILTER sources INCLUDE REGEX "\\.(h|hpp|cpp|cc|cxx|inl)$")
list(SORT sources)
foreach(source IN LISTS sources)
    layer_of("${source}" layer)
    allowed_for("${layer}" allowed)
    get_filename_component(folder "${ROOT}/${source}" DIRECTORY)
    get_filename_component(name "${source}" NAME_WE)
    file(STRINGS "${ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
            continue()
        endif()
        set(quoted "${CMAKE_MATCH_1}")
        set(included "${CMAKE_MATCH_2}")
        string(STRIP "${line}" shown)
        # Resolved as the compiler would: beside the file first (quotes
        # only), then from the root, the one folder of ours on the path.
        set(target "")
        if(quoted STREQUAL "\"" AND EXISTS "${folder}/${included}")
            get_filename_component(target "${folder}/${included}" ABSOLUTE)
        elseif(EXISTS "${ROOT}/${included}" AND NOT IS_DIRECTORY "${ROOT}/${included}")
            get_filename_component(target "${ROOT}/${included}" ABSOLUTE)
        endif()
        if(target)
            file(RELATIVE_PATH relative "${ROOT}" "${target}")
            if(relative MATCHES "^\\.\\./")
                continue() # outside the source tree
            endif()
            layer_of("${relative}" target_layer)
            if(NOT target_layer)
                list(APPEND problems "${source}: ${shown}: ${layer}/ may not use ${relative}")
            elseif(NOT target_layer IN_LIST allowed)
                list(APPEND problems "${source}: ${shown}: ${layer}/ may not use ${target_layer}/")
            endif()
            continue()
        endif()
        string(TOLOWER "${included}" lower)
        if(included MATCHES "${toolkit_headers}")
            if(NOT layer MATCHES "^ui/")
                list(APPEND problems "${source}: ${shown}: a window toolkit belongs in a window below ui/")
            endif()
        elseif(lower MATCHES "${windows_headers}")
            if(layer MATCHES "^(engine|install|ui)$")
                list(APPEND problems "${source}: ${shown}: ${layer}/ is free of Windows' headers")
            elseif(layer MATCHES "^(platform|cli)$" AND NOT name MATCHES "_windows$")
                list(APPEND problems "${source}: ${shown}: only a *_windows file may use Windows' headers")
            endif()
        endif()
    endforeach()
endforeach()

if(problems)
    list(LENGTH problems count)
    list(JOIN problems "\n" text)
    message(FATAL_ERROR "${count} include(s) across the layers:\n${text}")
endif()
list(LENGTH sources count)
message(STATUS "Layers kept: ${count} files checked")

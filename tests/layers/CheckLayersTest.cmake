# The layer check on small trees made in a temporary folder: a tree that
# keeps the layers passes, and each kind of wrong include added to it fails
# the check, which names the file.
#
#   cmake -DCHECK=<CheckLayers.cmake> -P CheckLayersTest.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT CHECK OR NOT EXISTS "${CHECK}")
    message(FATAL_ERROR "usage: cmake -DCHECK=<CheckLayers.cmake> -P CheckLayersTest.cmake")
endif()

# Files as "path|text": each layer's files include their siblings and from
# every layer they may, and the tests from anywhere.
set(good
    "platform/Files.h|#include \"Error.h\"\n#include <string>"
    "platform/Error.h|#include <stdexcept>"
    "platform/Files_windows.cpp|#include \"Files.h\"\n#include <windows.h>"
    "engine/Engine.h|#include \"platform/Files.h\"\n#include \"install/Lookup.h\"\n#include <queue>"
    "install/Lookup.h|#include \"platform/Error.h\""
    "install/Lookup.cpp|#include \"Lookup.h\"\n#include \"engine/Engine.h\""
    "ui/Steps.h|#include \"engine/Engine.h\"\n#include \"install/Lookup.h\"\n#include \"platform/Error.h\""
    "ui/qt/Window.cpp|#include \"ui/Steps.h\"\n#include <QWidget>\n#include <QtWidgets/QLabel>"
    "ui/win32/Window.cpp|#include \"ui/Steps.h\"\n#include <windows.h>\n#include <commctrl.h>"
    "cli/Cli.cpp|#include \"ui/Steps.h\"\n#include \"install/Lookup.h\"\n#include <unistd.h>"
    "cli/Console_windows.cpp|#include <windows.h>"
    "tests/Test.cpp|#include \"ui/qt/Window.cpp\"\n#include <QWidget>\n#include <windows.h>")

# One wrong include each.
set(bad
    "platform/Bad.cpp|#include \"engine/Engine.h\""
    "platform/Bad.h|#include \"../engine/Engine.h\""
    "platform/Bad.cpp|#include <install/Lookup.h>"
    "platform/Bad.cpp|#include \"tests/Test.cpp\""
    "platform/Bad_linux.cpp|#include <windows.h>"
    "platform/Bad.cpp|#include <QFile>"
    "engine/Bad.cpp|#include \"ui/Steps.h\""
    "engine/Bad.cpp|#  include \"cli/Cli.cpp\""
    "engine/Bad.cpp|#include <X11/Xlib.h>"
    "install/Bad.cpp|#include \"ui/Steps.h\""
    "install/Bad.cpp|#include <windows.h>"
    "ui/Bad.cpp|#include <QWidget>"
    "ui/Bad.cpp|#include <QtWidgets>"
    "ui/Bad.cpp|#include <Windows.h>"
    "ui/Bad.cpp|#include \"qt/Window.cpp\""
    "ui/Bad.cpp|#include \"cli/Cli.cpp\""
    "ui/qt/Bad.cpp|#include \"ui/win32/Window.cpp\""
    "ui/win32/Bad.cpp|#include \"../qt/Window.cpp\""
    "cli/Bad.cpp|#include \"ui/qt/Window.cpp\""
    "cli/Bad.cpp|#include <QString>"
    "cli/Bad.cpp|#include <shlobj.h>")

if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
    set(base "$ENV{TMPDIR}")
else()
    set(base /tmp)
endif()
string(RANDOM LENGTH 16 ALPHABET 0123456789abcdef suffix)
set(work "${base}/harlequay-layers-${suffix}")

# Makes the tree `files` in `folder`, checks it and sets `status` to the
# check's exit status and `output` to what it said.
function(check_tree folder files)
    file(REMOVE_RECURSE "${folder}")
    foreach(entry IN LISTS files)
        string(FIND "${entry}" "|" bar)
        string(SUBSTRING "${entry}" 0 ${bar} path)
        math(EXPR start "${bar} + 1")
        string(SUBSTRING "${entry}" ${start} -1 text)
        file(WRITE "${folder}/${path}" "${text}\n")
    endforeach()
    execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${folder} -P "${CHECK}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    set(status "${result}" PARENT_SCOPE)
    set(output "${out}" PARENT_SCOPE)
endfunction()

set(failures)
check_tree("${work}/good" "${good}")
if(NOT status EQUAL 0)
    list(APPEND failures "a tree that keeps the layers failed:\n${output}")
endif()
set(n 0)
foreach(entry IN LISTS bad)
    math(EXPR n "${n} + 1")
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} path)
    check_tree("${work}/bad-${n}" "${good};${entry}")
    string(FIND "${output}" "${path}:" named)
    if(status EQUAL 0)
        list(APPEND failures "passed with ${entry}")
    elseif(named EQUAL -1)
        list(APPEND failures "did not name ${path} for ${entry}:\n${output}")
    else()
        # No other file is blamed.
        string(REGEX MATCHALL "\n[^\n:]+:" blamed "\n${output}")
        foreach(line IN LISTS blamed)
            if(NOT line STREQUAL "\n${path}:" AND line MATCHES "^\n(platform|engine|install|ui|cli)/")
                list(APPEND failures "blamed${line} too for ${entry}")
            endif()
        endforeach()
    endif()
endforeach()
file(REMOVE_RECURSE "${work}")

if(failures)
    list(JOIN failures "\n" text)
    message(FATAL_ERROR "${text}")
endif()
message(STATUS "The layer check passes the good tree and fails ${n} wrong includes")

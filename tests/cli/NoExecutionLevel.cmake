# cmake -DPROGRAM=file.exe -P NoExecutionLevel.cmake: fails when the program's
# manifest asks for an execution level. Without one, Windows runs a 32-bit
# program as it runs the game, with file virtualisation, so both see the
# savegames under "Program Files" in the same place.
file(STRINGS "${PROGRAM}" levels REGEX "requestedExecutionLevel")
if(levels)
    message(FATAL_ERROR "${PROGRAM} asks for an execution level: ${levels}")
endif()
message(STATUS "${PROGRAM} asks for no execution level")

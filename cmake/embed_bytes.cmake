# Writes a file's bytes as a C++ array: cmake -DINPUT=FILE -DOUTPUT=FILE.cpp
# -DSYMBOL=NAME -P embed_bytes.cmake defines NAME[] and NAMESize.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}
  "// Written by the build from ${INPUT}.\n#include <cstddef>\n\n"
  "extern const unsigned char ${SYMBOL}[];\nextern const std::size_t ${SYMBOL}Size;\n"
  "const unsigned char ${SYMBOL}[] = {\n${bytes}};\nconst std::size_t ${SYMBOL}Size = sizeof ${SYMBOL};\n")

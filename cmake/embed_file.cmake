# cmake -DIN=<file> -DOUT=<file.cpp> -DNAMESPACE=<ns> -DSYMBOL=<name> -P embed_file.cmake
# Writes a C++ source that defines `extern const std::string_view <ns>::<name>` with the file's bytes.
file(READ "${IN}" _hex HEX)
string(LENGTH "${_hex}" _len)
math(EXPR _bytes "${_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _chars "${_hex}")
file(WRITE "${OUT}.tmp"
"// Generated from ${IN}; do not edit.\n#include <string_view>\n"
"namespace ${NAMESPACE} {\nnamespace {\nconstexpr char DATA[] = {${_chars} '\\0'};\n}\n"
"extern const std::string_view ${SYMBOL};\nconst std::string_view ${SYMBOL}{DATA, ${_bytes}};\n}\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")

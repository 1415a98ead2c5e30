# Writes INPUT's bytes as the C array kBuiltInEnglish into OUTPUT.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from English.lng; do not edit.\nextern \"C\" const unsigned char kBuiltInEnglish[] = {\n${bytes}0};\nextern \"C\" const unsigned long kBuiltInEnglishSize = ${size};\n")

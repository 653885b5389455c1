# What a sysop would write instead of tallix: the file entries and their Kb
# in every DIR file given, one line per file. A file entry is a line whose
# first byte is printable and none of % * ? ; , = + < > | / [ ] " (nor a
# blank); its size is the second word. Run with LC_ALL=C.
/^[!#$&'()\-.0-9:@A-Z\\^_`a-z{}~]/ { files++; kb += int($2 / 1000) }
ENDFILE { printf "%s %d %d\n", FILENAME, files, kb; files = kb = 0 }

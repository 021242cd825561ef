// The names a batch run works with: the picture's, found in the P switch's
// directory when it names none, and the output's, in the O switch's.
#pragma once

#include <string>

// The picture a batch run converts: `argument` itself, or with a P
// directory given and no directory in `argument`, that directory and it.
// `picture` holds NAMELENGTH + PATHLENGTH bytes; a result of NAMELENGTH
// characters or more is too long for picture_name.
void batch_picture_name(const char* argument, char* picture);

// The name the writers form the output's from (NAMELENGTH + PATHLENGTH
// bytes): the picture's own, or with an O directory given (the start
// directory too), the picture's last component after it. Returns the
// directory the PIK writers put their file in: "" (their own choice, the
// current directory) or the O text up to its last separator.
std::string batch_output_name(char* name);

/* Version texts made from version numbers by the preprocessor, so that a
   module's texts and its library's version resource (whose compiler reads
   nothing but the C preprocessor) come from one set of numbers. */
#pragma once

#define SE_VERSION_TEXT_(number) #number
/* The decimal text of a number given as a macro. */
#define SE_VERSION_TEXT(number) SE_VERSION_TEXT_(number)

// Numbers an operator types: in prompts and in numeric fields alike, whatever
// the locale, so that one rule decides what a typed text means.
#pragma once

// True when the text holds nothing but spaces (a null text is blank).
bool TypedTextIsBlank(const char *text);

// The number the text holds: spaces around it are ignored, a decimal comma is
// read as the point (never as a group separator), an exponent is allowed.
// False, with *value untouched, unless the whole text is one finite number.
bool ReadTypedNumber(const char *text, double *value);

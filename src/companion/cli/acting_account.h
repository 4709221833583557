// Started by root, each command acts as the owner of the directory it
// works in, under the maintenance's own rule, before it opens anything
// there: it then reads, writes, creates and removes nothing that account
// could not itself, whatever that account planted.
#pragma once

#include <string>

// `why` is the refusal, in one line, where root may not work in `dir`. A
// directory not there yet counts as the nearest one above it that is.
bool ActAsOwnerOf(const std::string& dir, std::string& why);

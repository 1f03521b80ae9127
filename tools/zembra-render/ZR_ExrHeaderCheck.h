#ifndef ZR_EXRHEADERCHECK_H
#define ZR_EXRHEADERCHECK_H

#include <cstdint>
#include <istream>
#include <string>

// OpenEXR takes an attribute's stated size in memory before it reads the
// value, and so it does with the length of each string of a string-vector
// attribute and with the pixels of a preview image: 20 bytes of header can
// ask for 2 GB. This walks the headers of a file as the library will read
// them and finds every such size that the rest of the file (or of the
// value) cannot hold.
//
// Reads `in` from its start; `fileSize` is its length. Returns false, with
// the reason in `why`, for the first size that is larger than what follows.
// Returns true for a header it finds nothing wrong with, and also where the
// bytes stop looking like a header: the library then refuses the file at the
// same place, before it sizes anything past it.
bool ZR_checkExrHeaders(std::istream &in, uint64_t fileSize, std::string &why);

#endif

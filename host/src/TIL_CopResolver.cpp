/*
 * Holds the process-wide resolver without owning it, and counts fetches since it was last set,
 * including those that return null.
 */
#include <TIL/TIL_CopResolver.h>

namespace {

TIL_CopResolver *theResolver = nullptr;
int theFetchCount = 0;

}  // namespace

TIL_CopResolver::~TIL_CopResolver()
{
    // A resolver that has already been replaced must not clear its successor.
    if (theResolver == this)
        theResolver = nullptr;
}

TIL_CopResolver *TIL_CopResolver::getResolver()
{
    ++theFetchCount;
    return theResolver;
}

void TIL_CopResolver::setResolver(TIL_CopResolver *resolver)
{
    theResolver = resolver;
    theFetchCount = 0;
}

int TIL_CopResolver::getFetchCount() { return theFetchCount; }

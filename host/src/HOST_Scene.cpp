#include <HOST/HOST_Scene.h>

#include <stdexcept>

namespace {

HOST_Scene *theScene = nullptr;

}  // namespace

HOST_Scene::HOST_Scene() : myDriverTable("Driver"), myRoot(nullptr, ""), myResolver(*this)
{
    if (theScene)
        throw std::logic_error("HOST_Scene: another scene is alive");
    theScene = this;
    TIL_CopResolver::setResolver(&myResolver);
}

// The resolver, when still installed, takes itself away as it is destroyed.
HOST_Scene::~HOST_Scene() { theScene = nullptr; }

void HOST_Scene::removeResolver() { TIL_CopResolver::setResolver(nullptr); }

void HOST_Scene::restoreResolver() { TIL_CopResolver::setResolver(&myResolver); }

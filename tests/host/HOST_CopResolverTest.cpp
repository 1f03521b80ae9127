/*
 * Tests pixel storage in a raster and the path by which a plane of a compositing node reaches a
 * caller. A request goes through the statically installed resolver, which finds the node by its
 * full path, cooks the named plane at the scene's time and hands out a raster. The resolver counts
 * that raster as outstanding until it is given back. The fixture builds a scene with one such
 * node, whose plane C stores the cook time in its first pixel.
 */
#include <COP2/COP2_Node.h>
#include <COP2/COP2_PlaneProvider.h>
#include <HOST/HOST_Scene.h>
#include <PXL/PXL_Raster.h>
#include <TIL/TIL_CopResolver.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Components of a pixel are adjacent and rows have no padding: 3 pixels of 3 floats make a stride
// of 36 bytes. Component 2 of pixel 1 in the bottom row is therefore at byte (3 + 2) * 4 = 20.
TEST(Raster, RowsFollowEachOtherFromTheBottom)
{
    PXL_Raster raster(3, 2, PXL_FLOAT32, PXL_PACK_RGB);
    ASSERT_NE(raster.getPixels(), nullptr);
    EXPECT_EQ(raster.getStride(), 3u * 3 * 4);
    EXPECT_EQ(raster.getNumBytes(), 2u * 3 * 3 * 4);
    const auto *base = static_cast<const unsigned char *>(raster.getPixels());
    EXPECT_EQ(raster.getPixel(0, 0, 0), base);
    EXPECT_EQ(raster.getPixel(1, 0, 2), base + (3 + 2) * 4);
    EXPECT_EQ(raster.getPixel(0, 1, 0), base + raster.getStride());
    raster.setComponent(2, 1, 1, 0.25f);
    float value;
    std::memcpy(&value, raster.getPixel(2, 1, 1), sizeof value);
    EXPECT_EQ(value, 0.25f);
}

struct LayoutCase {
    const char *name;
    int format;
    int packing;
    int bytesPerComponent;
    int components;
};

void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.name; }

class RasterLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(RasterLayout, SizesFollowFormatAndPacking)
{
    const LayoutCase &c = GetParam();
    PXL_Raster raster(5, 7, c.format, c.packing);
    EXPECT_EQ(raster.getFormat(), c.format);
    EXPECT_EQ(raster.getPacking(), c.packing);
    EXPECT_EQ(raster.getNumBytes(), 5u * 7 * c.bytesPerComponent * c.components);
}

// Both dual packings take the same space, 5 * 7 * 4 * 2 = 280 bytes. Unknown codes are kept as
// given but sized as one component of one byte, so 99 and 17 give 35 bytes.
INSTANTIATE_TEST_SUITE_P(
    Codes, RasterLayout,
    ::testing::Values(LayoutCase{"HalfSingle", PXL_FLOAT16, PXL_PACK_SINGLE, 2, 1},
                      LayoutCase{"FloatDual", PXL_FLOAT32, PXL_PACK_DUAL, 4, 2},
                      LayoutCase{"FloatDualSplit", PXL_FLOAT32, PXL_PACK_DUAL_SPLIT, 4, 2},
                      LayoutCase{"HalfRgb", PXL_FLOAT16, PXL_PACK_RGB, 2, 3},
                      LayoutCase{"FloatRgba", PXL_FLOAT32, PXL_PACK_RGBA, 4, 4},
                      LayoutCase{"ByteRgba", PXL_INT8, PXL_PACK_RGBA, 1, 4},
                      LayoutCase{"UnknownCodes", 99, 17, 1, 1}),
    [](const auto &info) { return std::string(info.param.name); });

// Passing a storage pointer, even a null one, stops the raster from allocating its own. Pixel
// addresses must then be null too, not offsets from null.
TEST(Raster, BorrowedNullStorageMeansNone)
{
    PXL_Raster raster(4, 4, PXL_FLOAT32, PXL_PACK_RGBA, nullptr);
    EXPECT_EQ(raster.getPixels(), nullptr);
    EXPECT_EQ(raster.getPixel(1, 1, 0), nullptr);
}

class Resolver : public ::testing::Test {
protected:
    Resolver()
    {
        OP_Network *img = scene.getRoot()->createChild<OP_Network>("img");
        comp = img->createChild<COP2_Node>("comp1");
        comp->setPlane("C", [](fpreal time) {
            auto raster = std::make_unique<PXL_Raster>(2, 2, PXL_FLOAT32, PXL_PACK_SINGLE);
            raster->setComponent(0, 0, 0, static_cast<float>(time));
            return raster;
        });
    }

    // Fetches the resolver through the static getter, as a caller without the scene would, so each
    // request also adds one to the fetch count.
    PXL_Raster *request(const char *path, const char *plane)
    {
        return TIL_CopResolver::getResolver()->getRaster(path, plane, "", false, 1.0, 5);
    }

    HOST_Scene scene;
    COP2_Node *comp;
};

// Fetches through the static getter count, while scene.getCopResolver() does not, so two
// comparisons give 2. Removing the resolver starts the count again: the fetch that returns null is
// the 1.
TEST_F(Resolver, SceneInstallsItsResolverAndCountsFetches)
{
    EXPECT_EQ(TIL_CopResolver::getFetchCount(), 0);
    EXPECT_EQ(TIL_CopResolver::getResolver(), scene.getCopResolver());
    EXPECT_EQ(TIL_CopResolver::getResolver(), scene.getCopResolver());
    EXPECT_EQ(TIL_CopResolver::getFetchCount(), 2);
    scene.removeResolver();
    EXPECT_EQ(TIL_CopResolver::getResolver(), nullptr);
    EXPECT_EQ(TIL_CopResolver::getFetchCount(), 1);
    scene.restoreResolver();
    EXPECT_EQ(TIL_CopResolver::getResolver(), scene.getCopResolver());
}

TEST_F(Resolver, CooksThePlaneAtTheScenesTime)
{
    // The time has to be set before the request, since the plane is cooked during it. 0.75 is
    // exact in a float, so plain equality holds.
    scene.setTime(0.75);
    PXL_Raster *raster = request("/img/comp1", "C");
    ASSERT_NE(raster, nullptr);
    float value;
    std::memcpy(&value, raster->getPixel(0, 0, 0), sizeof value);
    EXPECT_EQ(value, 0.75f);
    const HOST_CopResolver *resolver = scene.getCopResolver();
    ASSERT_EQ(resolver->getRequests().size(), 1u);
    const HOST_RasterRequest &r = resolver->getRequests()[0];
    EXPECT_EQ(r.fullPath, "/img/comp1");
    EXPECT_EQ(r.plane, "C");
    EXPECT_EQ(r.time, 0.75);
    EXPECT_EQ(resolver->getOutstanding(), 1);
    // Giving the raster back lowers the outstanding count but not the total handed out. The raster
    // is not touched after this.
    scene.getCopResolver()->returnRaster(raster);
    EXPECT_EQ(resolver->getOutstanding(), 0);
    EXPECT_EQ(resolver->getHandedOut(), 1);
    EXPECT_EQ(resolver->getForeignReturns(), 0);
}

struct MissCase {
    const char *name;
    const char *path;
    const char *plane;
};

void PrintTo(const MissCase &c, std::ostream *os) { *os << c.name; }

// Adds the parameter through WithParamInterface because Resolver already derives from Test;
// TestWithParam would bring in a second Test base.
class ResolverMiss : public Resolver, public ::testing::WithParamInterface<MissCase> {};

TEST_P(ResolverMiss, GivesNoRaster)
{
    EXPECT_EQ(request(GetParam().path, GetParam().plane), nullptr);
    EXPECT_EQ(scene.getCopResolver()->getOutstanding(), 0);
}

// A failed request can come from the plane, the form of the path, the kind of node or a node that
// does not exist. None of them may leave a raster outstanding.
INSTANTIATE_TEST_SUITE_P(Requests, ResolverMiss,
                         ::testing::Values(MissCase{"UnknownPlane", "/img/comp1", "A"},
                                           MissCase{"RelativePath", "img/comp1", "C"},
                                           MissCase{"NotCompositing", "/img", "C"},
                                           MissCase{"NoNode", "/img/comp2", "C"}),
                         [](const auto &info) { return std::string(info.param.name); });

// The stranger lives on the stack, so the resolver must count it without deleting it. A null
// return counts as foreign as well, which makes 2.
TEST_F(Resolver, ReturningARasterThatIsNotOutIsCounted)
{
    PXL_Raster stranger(1, 1, PXL_FLOAT32, PXL_PACK_SINGLE);
    scene.getCopResolver()->returnRaster(&stranger);
    scene.getCopResolver()->returnRaster(nullptr);
    EXPECT_EQ(scene.getCopResolver()->getForeignReturns(), 2);
}

// Answers for one plane name and returns null for others, which the resolver passes on as no
// raster.
class TimeStamp : public COP2_PlaneProvider {
public:
    std::unique_ptr<PXL_Raster> cookPlane(const char *plane, fpreal time) override
    {
        if (std::string(plane) != "stamp")
            return nullptr;
        auto raster = std::make_unique<PXL_Raster>(1, 1, PXL_FLOAT16, PXL_PACK_SINGLE);
        raster->setComponent(0, 0, 0, static_cast<float>(time));
        return raster;
    }
};

TEST_F(Resolver, ProviderSuppliesPlanesNotSetByName)
{
    comp->setPlaneProvider(std::make_shared<TimeStamp>());
    scene.setTime(0.5);
    PXL_Raster *stamp = request("/img/comp1", "stamp");
    ASSERT_NE(stamp, nullptr);
    uint16 bits;
    std::memcpy(&bits, stamp->getPixel(0, 0, 0), sizeof bits);
    // The pixel is a 16-bit float, so its bit pattern is used as an index into the conversion
    // table. 0.5 is exact in that format.
    EXPECT_EQ(fpreal16::_toFloat[bits], 0.5f);
    // The provider returns null for C, so a raster here can only come from the plane set by name.
    // With the stamp that leaves two outstanding; the refused request adds none.
    EXPECT_NE(request("/img/comp1", "C"), nullptr) << "named planes still come first";
    EXPECT_EQ(request("/img/comp1", "other"), nullptr);
    EXPECT_EQ(scene.getCopResolver()->getOutstanding(), 2);
}

}  // namespace

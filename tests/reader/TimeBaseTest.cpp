// The timeline's 0 is the first entry's time even when the probe, which reads
// only the head of the file, cannot settle that time.
#include <gtest/gtest.h>

#include "indexer/ProbeStream.h"
#include "tests/reader/DeliveryTestSupport.h"
#include "tests/support/ShmRootTest.h"

namespace {

using Bytes = std::vector<unsigned char>;

void Put(Bytes& b, std::initializer_list<unsigned> bytes) {
    for (unsigned v : bytes) b.push_back(static_cast<unsigned char>(v));
}

// A picture header of the given temporal reference and coding type.
void Picture(Bytes& b, unsigned tr, unsigned type) {
    Put(b, {0, 0, 1, 0, tr >> 2, ((tr & 3) << 6) | (type << 3), 0xFF, 0xF8});
    Put(b, {0, 0, 1, 1, 0x10, 0x00});  // a slice
}

class TimeBase : public qet_test::ShmRootTest {};

TEST_F(TimeBase, FollowsTheIndexWhenTheFirstEntrySettlesPastTheProbe) {
    // The first entry's intra picture lies just inside the probe's 40 MiB and
    // its five leading B-pictures, which set when it is shown, just outside.
    Bytes b(41943040 - 34, 0);
    Put(b, {0, 0, 1, 0xB3, 0x16, 0x01, 0x20, 0x13, 0xFF, 0xFF, 0xE0, 0x18});  // 352x288, 4:3, 25 fps
    Put(b, {0, 0, 1, 0xB8, 0x00, 0x08, 0x00, 0x00});
    Picture(b, 5, 1);
    for (unsigned tr = 0; tr < 5; ++tr) Picture(b, tr, 3);
    Picture(b, 8, 2);
    Picture(b, 6, 3);
    Picture(b, 7, 3);
    const std::string path = qet_test::TempDir() + "/late.m2v";
    qet_test::WriteFileBytes(path, b);

    double probed = -1.0;
    ASSERT_EQ(NM2VIndexer::ProbeStream(std::u16string(path.begin(), path.end()), probed), QETPlatform::ErrorCode::None);
    auto reader = reader_test::NewReader();
    ASSERT_EQ(delivery_test::Open(reader, path), S_OK);
    const auto entries = delivery_test::Entries(reader);
    ASSERT_FALSE(entries.empty());
    // The probe saw none of the B-pictures; the index saw all five.
    EXPECT_EQ(probed, 0.0);
    EXPECT_EQ(entries[0].time, 0.0) << "the first entry is the timeline's 0";
    ComPtr<IQETm2vIndexInspect> inspect;
    ASSERT_EQ(reader->QueryInterface(IID_IQETm2vIndexInspect, inspect.put_void()), S_OK);
    double timeBase = -1.0;
    inspect->get_TimeBase(&timeBase);
    EXPECT_EQ(timeBase, 200.0);
}

}  // namespace

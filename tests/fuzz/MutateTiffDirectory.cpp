#include <cstddef>
#include <cstdint>
#include <random>

// The TIFF target's own mutation, beside libFuzzer's: half the time one
// entry of the first directory gets a value, tag, type or count that
// readers trip over. A picture's size, its tiles and strips, its
// compression are each one entry; without this, a bomb needs two lucky
// byte changes in a row, and the libraries below give the fuzzer no
// coverage to keep the first by.

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

namespace {

class TiffBytes {
public:
    TiffBytes(uint8_t *data, size_t size) : data(data), size(size) {}

    bool readable() const
    {
        return size >= 8 &&
               ((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M'));
    }
    bool holds(size_t at, size_t bytes) const { return at <= size && bytes <= size - at; }

    uint32_t get(size_t at, int bytes) const
    {
        uint32_t value = 0;
        for (int b = 0; b < bytes; ++b)
            value |= uint32_t(data[at + size_t(little() ? b : bytes - 1 - b)]) << (8 * b);
        return value;
    }
    void put(size_t at, int bytes, uint32_t value)
    {
        for (int b = 0; b < bytes; ++b)
            data[at + size_t(little() ? b : bytes - 1 - b)] = uint8_t(value >> (8 * b));
    }

private:
    bool little() const { return data[0] == 'I'; }
    uint8_t *data;
    size_t size;
};

const uint32_t values[] = {0,   1,    2,     3,     4,     8,     16,       17,         255,
                           256, 4096, 16384, 32768, 65535, 65536, 1u << 20, 0x7fffffff, 0xffffffff};
const uint16_t tags[] = {256, 257, 258, 259, 262, 273, 277, 278, 279,
                         284, 317, 322, 323, 324, 325, 338, 339};
const uint16_t types[] = {1, 3, 4, 16};

template <typename T, size_t N>
T pick(const T (&choices)[N], std::minstd_rand &random)
{
    return choices[random() % N];
}

bool mutateEntry(TiffBytes tiff, std::minstd_rand &random)
{
    if (!tiff.readable())
        return false;
    const size_t directory = tiff.get(4, 4);
    if (!tiff.holds(directory, 2))
        return false;
    const uint32_t entries = tiff.get(directory, 2);
    if (entries == 0)
        return false;
    const size_t entry = directory + 2 + 12 * (random() % entries);
    if (!tiff.holds(entry, 12))
        return false;
    switch (random() % 4) {
    case 0: {
        const uint32_t value = random() % 3 ? pick(values, random) : uint32_t(random());
        tiff.put(entry + 8, tiff.get(entry + 2, 2) == 3 ? 2 : 4, value);
        break;
    }
    case 1:
        tiff.put(entry, 2, pick(tags, random));
        break;
    case 2:
        tiff.put(entry + 2, 2, pick(types, random));
        break;
    default:
        tiff.put(entry + 4, 4, pick(values, random));
        break;
    }
    return true;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize,
                                          unsigned int seed)
{
    std::minstd_rand random(seed);
    if (random() % 2 && mutateEntry(TiffBytes(data, size), random))
        return size;
    return LLVMFuzzerMutate(data, size, maxSize);
}

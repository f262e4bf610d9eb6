// One category's array of icon controls: loading elements as copies of the lowest one.
#include "iconarray.h"

#include "icon/iconlayer.h"
#include "icon/usritem.h"
#include "store/catalogue.h"

#include <algorithm>

// A block of elements: storage for kBlock of them, each made in place when loaded.
struct IconArray::Block {
    // Raw aligned bytes, so making a block constructs no element; the bit in loaded tells which
    // places hold a live one.
    alignas(usrItem) unsigned char storage[kBlock * sizeof(usrItem)];
    std::bitset<kBlock> loaded;

    usrItem* at(int j) { return reinterpret_cast<usrItem*>(storage) + j; }
    ~Block()
    {
        // Only places whose bit is set were constructed; running the destructor on the others
        // would treat raw bytes as an element.
        for (int j = 0; j < kBlock; ++j) {
            if (loaded[size_t(j)])
                std::destroy_at(at(j));
        }
    }
};

IconArray::IconArray(const Category& category, IconLayer* layer)
    : mCategory(category), mLayer(layer)
{
}

IconArray::~IconArray() = default;

// Checks nothing: the caller must know that i is loaded, since its block may otherwise be null or
// lie past the end of mBlocks. Index 300 is place 44 of block 1.
usrItem* IconArray::slot(int i) const
{
    const Block* block = mBlocks[size_t(i / kBlock)].get();
    return const_cast<Block*>(block)->at(i % kBlock);
}

QString IconArray::Name() const { return mCategory.arrayName; }
const Category& IconArray::category() const { return mCategory; }

bool IconArray::exists(int i) const
{
    // Load grows mBlocks along with mUpperBound, so this range check also keeps the block lookup
    // below inside the vector. A block in between may still be null.
    if (i < 0 || i >= mUpperBound)
        return false;
    const Block* block = mBlocks[size_t(i / kBlock)].get();
    return block && block->loaded[size_t(i % kBlock)];
}

usrItem* IconArray::Item(int i) const
{
    if (!exists(i))
        throw ToolkitError(QStringLiteral("Control array element '%1' of %2 doesn't exist")
                               .arg(i).arg(Name()).toStdString());
    return slot(i);
}

usrItem* IconArray::Load(int i)
{
    if (i < 0 || i > kMaxIndex)
        throw ToolkitError(QStringLiteral("Index %1 of %2 is out of range").arg(i).arg(Name())
                               .toStdString());
    if (exists(i))
        throw ToolkitError(QStringLiteral("Element %1 of %2 is already loaded").arg(i).arg(Name())
                               .toStdString());

    // Searched before the new element is marked as loaded, or loading an index below all others
    // would find the new element itself as its model.
    const usrItem* lowest = nullptr;
    for (int j = 0; j < mUpperBound && !lowest; ++j) {
        if (exists(j))
            lowest = slot(j);
    }

    // Growing the vector moves only the pointers to the blocks, so loaded elements keep their
    // addresses. Loading 600 into an empty array gives three entries, the first two null.
    if (i / kBlock >= int(mBlocks.size()))
        mBlocks.resize(size_t(i / kBlock) + 1);
    std::unique_ptr<Block>& block = mBlocks[size_t(i / kBlock)];
    if (!block)
        block = std::make_unique<Block>();
    usrItem* item = std::construct_at(block->at(i % kBlock));
    // Set only once the constructor has returned: if it throws, the place stays unmarked and the
    // block's destructor passes over it.
    block->loaded.set(size_t(i % kBlock));
    mUpperBound = std::max(mUpperBound, i + 1);
    item->setVisible(false);
    item->setExtender(Name(), i);
    if (lowest) {
        // A new element starts with the lowest element's properties (the picture shared).
        item->copyPropertiesFrom(*lowest);
        item->setLeft(lowest->Left());
        item->setTop(lowest->Top());
        item->setZValue(lowest->zValue());
    } else {
        item->InitProperties();
    }
    if (mLayer)
        mLayer->attach(item);
    return item;
}

int IconArray::upperBound() const { return mUpperBound; }
int IconArray::highest() const { return mUpperBound - 1; }

// What the board's own files share: its state, and the failure rule of icon creation and
// placement. Not for use outside src/board.
#pragma once

#include "board.h"
#include "mapfollower.h"

#include "icon/iconlayer.h"
#include "store/catalogue.h"

#include <array>
#include <exception>
#include <memory>
#include <vector>

namespace boardimpl {

// Icon creation and placement share one failure rule: they end at their first failing step,
// the steps already done stay done, and the failure is cleared and shown to no one. steps
// runs under that rule: a step fails by throwing (ToolkitError from the arrays and the
// conversions; any other std::exception is taken alike) and the rest is not run. Only for
// SpawnIcon, PlaceIcon and the toolbox hand-on; a store failure is never dropped so.
template <typename Steps>
void endQuietlyAtFirstFailure(Steps&& steps)
{
    try {
        steps();
    } catch (const std::exception&) {
        return; // the rule above: nothing to undo, nothing to show
    }
}

// A category record that could not be ensured after the row was stored.
struct RecordNotEnsured {
    QString table;
    QString reason;
};

// The message a store failure carries (a StoreError's own), or the exception's text.
QString reasonOf(const std::exception& e);

} // namespace boardimpl

struct Board::Impl {
    QGraphicsScene* scene = nullptr;
    std::unique_ptr<MapStore> store;
    std::array<std::unique_ptr<IconArray>, kCategoryCount> arrays;
    std::array<std::vector<IconRole>, kCategoryCount> roles;
    std::vector<SkippedRow> skipped;
    // The element pressed last, with its place before the drag.
    struct Press {
        int category = -1;
        int index = -1;
        float left = 0.0f;
        float top = 0.0f;
        bool inHand = false;
    } press;
    std::unique_ptr<MapFollower> follower; // goes before the store it reads
    // Goes first, letting go of every element at once before the arrays free them.
    std::unique_ptr<IconLayer> layer;
};


#pragma once

#include "data/EditableDataset.h"

namespace app {

/// The pulse meter types (`DEVICE` rows below 1000) of the window
/// "Импульсные расходомеры". The operator enters the type id.
///
/// Before a post a `MAX_DIGIT` other than 1 or 2 becomes 1. After a post of
/// an existing type the readings computed from its pulses are dropped
/// (reference readings of kind 3 and the codes 11001, 13001 of every channel
/// of that type), so that the database recomputes them with the new pulse
/// weight at the next poll; the operator is told so first, before the
/// writing transaction opens.
class DevDS : public EditableDataset {
    Q_OBJECT
public:
    explicit DevDS(Tdm& dm, QObject* parent = nullptr);

    /// The notice shown before the computed readings are dropped.
    static QString recomputeNotice();

protected:
    void beforeUnit(const Values& values, bool inserting) override;
    void beforePost(Values& values, bool inserting) override;
    void afterPost(const Values& values, bool inserting) override;
    void afterCommit(const Values& values, bool inserting) override;
};

} // namespace app

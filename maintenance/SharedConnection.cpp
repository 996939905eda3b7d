#include "maintenance/SharedConnection.h"

#include "data/Tdm.h"
#include "fb/Error.h"
#include "fb/Transaction.h"

namespace maintenance {

void closeSharedConnection(app::Tdm& dm)
{
    try {
        if (dm.ibtrReadOnly().isActive())
            dm.ibtrReadOnly().commit();
    } catch (const fb::Error&) {
        // Nothing of it was written; the disconnect rolls it back.
    }
    dm.Disconnect();
}

} // namespace maintenance

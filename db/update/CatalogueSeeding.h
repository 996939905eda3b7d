#pragma once

namespace fb {
class Attachment;
}

namespace db::update {

/// Seeds the catalogues of an old database before its update scripts run:
/// the meter types 1001..1204 that are missing (a type 1016 still named
/// "СПТ 943" first moves to 1012, where that number is free), the missing
/// concentrator models, the parameter rows up to 100 (names, short names and
/// units rewritten from the carried catalogue) and the missing fixed
/// services. Only the polling service's base tables are touched, so any
/// version can be seeded; seeding twice inserts nothing the second time.
/// Committed; throws fb::Error.
void seedCatalogues(fb::Attachment& attachment);

} // namespace db::update

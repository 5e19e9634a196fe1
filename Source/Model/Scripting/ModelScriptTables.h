// The scripting vocabulary of the model's entity classes: which keys of a client, document, line item
// ... scripts see and under which names (a client's primaryName is "name1", a document's
// resolvedSubject "subject"), which of them scripts with write access may set, the custom-field
// operations getCF and setCF, and the lock that keeps scripts off a finalised document. Registered at
// start-up.
//
// The tables name the classes; bindEntityClasses ties each entity class's C++ type to its table. The
// shared registry does both when it is first used. An object whose class is not bound shows scripts
// nothing; an entity class without a table of its own (MOAddress ...) shows what MOBase shows: nothing.
#pragma once

class ScriptExposureRegistry;

namespace ModelScriptTables {

// "MOBase", "MOAttributedEntity", "MOClient", "MOClientContact", "MOProject", "MOItem", "MOUnit",
// "MOCurrency", "MOPayment", "MOLineItem", "MOEntry" and "INTaxableInfo".
void registerTables(ScriptExposureRegistry &registry);
// Binds the entity classes MOBase ... MOEntry, and the taxable infos documents hand out, to their tables.
void bindEntityClasses(ScriptExposureRegistry &registry);

} // namespace ModelScriptTables

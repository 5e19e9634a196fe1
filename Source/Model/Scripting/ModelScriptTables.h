// The scripting vocabulary of the model's entity classes: which keys of a client, document, line item
// ... scripts see and under which names (a client's primaryName is "name1", a document's
// resolvedSubject "subject"), which of them scripts with write access may set, the custom-field
// operations getCF and setCF, and the lock that keeps scripts off a finalised document. Registered at
// start-up.
//
// The tables name the classes; an entity class takes part by binding its C++ type to its name where it
// is defined, once at start-up:
//     ScriptExposureRegistry::shared().bindType<MOClient>(QStringLiteral("MOClient"));
// Until a class is bound, its objects show scripts nothing.
#pragma once

class ScriptExposureRegistry;

namespace ModelScriptTables {

// "MOBase", "MOAttributedEntity", "MOClient", "MOClientContact", "MOProject", "MOItem", "MOUnit",
// "MOCurrency", "MOPayment", "MOLineItem", "MOEntry" and "INTaxableInfo".
void registerTables(ScriptExposureRegistry &registry);

} // namespace ModelScriptTables

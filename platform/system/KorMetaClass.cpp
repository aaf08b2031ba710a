/*
 * Answers derivation queries by walking the base links and comparing descriptor addresses, never
 * names.
 */
#include "platform/system/KorMetaClass.h"

int KorMetaClass::IsAKindOf(const KorMetaClass* other) const {
  if (other == nullptr) return 0;
  for (const KorMetaClass* meta = this; meta != nullptr; meta = meta->base_)
    if (meta == other) return 1;
  return 0;
}

// The host's translation framework as a plug-in sees it: translator bases,
// DOM helpers, tags, transcoding, predicates, split variables and errors.
#ifndef KVHOST_TRANSLATION_FRAMEWORK_H_
#define KVHOST_TRANSLATION_FRAMEWORK_H_

#include "host/element_lines.h"
#include "host/model_framework.h"
#include "host/pmml_tags.h"
#include "host/predicates.h"
#include "host/split_vars.h"
#include "host/transcoder.h"
#include "host/transformation_dictionary.h"
#include "host/translator.h"
#include "host/xml_document.h"
#include "host/zt_exception.h"

#endif  // KVHOST_TRANSLATION_FRAMEWORK_H_

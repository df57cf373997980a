// The class-library layer: application object, windows with message maps,
// dialogs, views, menus, resources by id, strings and drawing wrappers, on
// the platform's own window system. Programs include this one header.
#pragma once

#include "platform/classlib/App.h"
#include "platform/classlib/ColorDialog.h"
#include "platform/classlib/CommonControls.h"
#include "platform/classlib/DC.h"
#include "platform/classlib/Dialog.h"
#include "platform/classlib/File.h"
#include "platform/classlib/Geometry.h"
#include "platform/classlib/Image.h"
#include "platform/classlib/ImageList.h"
#include "platform/classlib/Internet.h"
#include "platform/classlib/Menu.h"
#include "platform/classlib/MessageMap.h"
#include "platform/classlib/Object.h"
#include "platform/classlib/Resource.h"
#include "platform/classlib/String.h"
#include "platform/classlib/StringArray.h"
#include "platform/classlib/View.h"
#include "platform/classlib/Wnd.h"

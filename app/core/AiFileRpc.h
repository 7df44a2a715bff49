#pragma once
// Wrappers of the AI service account, AI helper, translation, writing language and file upload methods.
#include "core/Json.h"

#include <qcoro/qcorotask.h>

QCoro::Task<Json> rpcApiAccountSearch(Json args = {}); // type ("text", "image", "trans", "web"; none: all)
QCoro::Task<Json> rpcApiAccountSave(Json args);        // id (0: new), name, type, alias, api (map, sent as JSON text)
QCoro::Task<Json> rpcApiAccountDelete(Json args);      // id
QCoro::Task<Json> rpcAiCheck(Json args);               // prompt
QCoro::Task<Json> rpcAiTitleMake(Json args);           // api_id, ask (the prompt lines)
// An empty (or absent) query is answered at once with code 0 and an empty "res", without a request.
QCoro::Task<Json> rpcAiTrans(Json args);               // trans_name, query, from, to
QCoro::Task<Json> rpcAiTransLan(Json args);            // name, is_from
QCoro::Task<Json> rpcLanSearch(Json args);             // g_name (the model picker's placeholder sends empty text)
QCoro::Task<Json> rpcFileUpload(Json args);            // file: the local path, sent as a file part
QCoro::Task<Json> rpcFileExcelHead(Json args);         // file (backend path from "file.upload")

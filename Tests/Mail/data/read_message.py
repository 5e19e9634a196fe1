"""Reads a stored message with Python's email package, an independent reader of what the client sent.

Prints one JSON object: the decoded headers, each part's content type, charset, disposition, file name
and decoded text, and the defects the parser found. Attachments are written beside the message as
<message>.part-<n>.
"""
import email
import email.policy
import json
import sys

path = sys.argv[1]
with open(path, "rb") as source:
    message = email.message_from_binary_file(source, policy=email.policy.default)

parts = []
for index, part in enumerate(message.iter_parts() if message.is_multipart() else [message]):
    entry = {
        "content_type": part.get_content_type(),
        "charset": part.get_content_charset(),
        "disposition": part.get_content_disposition(),
        "filename": part.get_filename(),
        "defects": [type(d).__name__ for d in part.defects],
    }
    if part.get_content_maintype() == "text":
        entry["text"] = part.get_content()
    else:
        attachment = "%s.part-%d" % (path, index)
        with open(attachment, "wb") as out:
            out.write(part.get_content())
        entry["file"] = attachment
    parts.append(entry)

print(json.dumps({
    "subject": str(message["subject"]),
    "from": str(message["from"]),
    "from_name": message["from"].addresses[0].display_name,
    "to": [a.addr_spec for a in message["to"].addresses] if message["to"] else [],
    "cc": [a.addr_spec for a in message["cc"].addresses] if message["cc"] else [],
    "bcc": message["bcc"],
    "date": message["date"].datetime.isoformat() if message["date"] else None,
    "message_id": message["message-id"],
    "mime_version": message["mime-version"],
    "defects": [type(d).__name__ for d in message.defects],
    "parts": parts,
}, ensure_ascii=False))

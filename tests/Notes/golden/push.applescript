set targetFolderName to "Corvanta \"Quick\" \\ Notes"
set preferredAccountName to "iCloud"
set noteItems to {{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "", "Shopping:" & return & " - \"milk\"" & return & "- C:\\temp"}, {"0E1A8D4C-2B3F-4A5E-8F60-718293A4B5C6", " x-coredata://note/p12 ", "bell  and  DEL" & return & "next"}}
tell application "Notes"
	activate
	delay 0.2
	set targetAccount to missing value
	repeat with candidateAccount in accounts
		if (name of candidateAccount as text) contains preferredAccountName then
			set targetAccount to contents of candidateAccount
			exit repeat
		end if
	end repeat
	if targetAccount is missing value then set targetAccount to first account
	if exists folder targetFolderName of targetAccount then
		set targetFolder to folder targetFolderName of targetAccount
	else
		set targetFolder to make new folder at targetAccount with properties {name:targetFolderName}
	end if
	set targetFolderID to id of targetFolder
	set results to {}
	repeat with noteItem in noteItems
		set localID to (item 1 of noteItem) as text
		set linkedID to (item 2 of noteItem) as text
		set noteBody to (item 3 of noteItem) as text
		set targetNote to missing value
		if linkedID is not "" then
			try
				set targetNote to note id linkedID
				get id of targetNote
			on error
				set targetNote to missing value
			end try
			if targetNote is not missing value then
				try
					if (id of container of targetNote) is not targetFolderID then move targetNote to targetFolder
				end try
			end if
		end if
		if targetNote is missing value then
			repeat with folderNote in every note of targetFolder
				if (body of folderNote as text) is noteBody then
					set targetNote to contents of folderNote
					exit repeat
				end if
			end repeat
		end if
		if targetNote is missing value then
			set targetNote to make new note at targetFolder with properties {body:noteBody}
		else
			set body of targetNote to noteBody
		end if
		set end of results to {localID, id of targetNote as text}
	end repeat
	return results
end tell
